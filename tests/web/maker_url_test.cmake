# SPDX-License-Identifier: GPL-3.0-or-later
# The rule for the maker's site addresses, and a configuration that breaks it being refused.
# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P maker_url_test.cmake
include(${SOURCE_DIR}/web/MakerUrl.cmake)

set(failures 0)
# Each row: address|what is expected ("ok", or a piece of the explanation).
set(rows
    "https://www.zorvat.example|ok"
    "https://www.zorvat.example:8443|ok"
    "https://zorvat.example/sites/zrv|ok"
    "https://[2001:db8::1]|ok"
    "http://127.0.0.1:8000|ok"
    "http://127.4.5.6|ok"
    "http://localhost:8000|ok"
    "http://[::1]:8000|ok"
    "http://www.zorvat.example|plain http"
    "http://192.0.2.7|plain http"
    "http://localhost.zorvat.example|plain http"
    "http://127.0.0.1.zorvat.example|plain http"
    "https://www.zorvat.example/|not of the form"
    "https://www.zorvat.example?x=1|not of the form"
    "https://user@www.zorvat.example|not of the form"
    "HTTPS://www.zorvat.example|not of the form"
    "ftp://www.zorvat.example|not of the form"
    "www.zorvat.example|not of the form"
    "|not of the form")
foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar REVERSE)
    string(SUBSTRING "${row}" 0 ${bar} url)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${row}" ${after} -1 expected)
    zrv_maker_url_problem("${url}" problem)
    if(expected STREQUAL "ok")
        if(problem)
            message("FAIL \"${url}\" was refused: ${problem}")
            math(EXPR failures "${failures} + 1")
        endif()
    elseif(NOT problem MATCHES "${expected}")
        message("FAIL \"${url}\": expected a refusal saying \"${expected}\", got \"${problem}\"")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

# The whole project refuses to configure with a remote plain http site, naming the setting.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DBUILD_TESTING=OFF
            -DZRV_WEB_URL=http://web.zorvat.example
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0)
    message("FAIL the project configured with ZRV_WEB_URL=http://web.zorvat.example")
    math(EXPR failures "${failures} + 1")
elseif(NOT output MATCHES "ZRV_WEB_URL: \"http://web.zorvat.example\" uses plain http")
    message("FAIL configuring failed, but not on the web site's address:\n${output}")
    math(EXPR failures "${failures} + 1")
endif()

list(LENGTH rows count)
message("${count} addresses and one configuration checked, ${failures} failed")
if(failures)
    message(FATAL_ERROR "${failures} failed")
endif()
