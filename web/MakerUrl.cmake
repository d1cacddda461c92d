# SPDX-License-Identifier: GPL-3.0-or-later
# The rule for the maker's site addresses, kept apart so that the tests can put addresses to it.

# Sets result_variable to an explanation when url may not be used as a maker's site, else to "".
function(zrv_maker_url_problem url result_variable)
    set(path "(/[^?#/ ]+)*")
    set(port "(:[0-9]+)?")
    set(host "([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])")
    set(loopback "(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])")
    if(url MATCHES "^https://${host}${port}${path}$" OR url MATCHES "^http://${loopback}${port}${path}$")
        set(${result_variable} "" PARENT_SCOPE)
    elseif(url MATCHES "^http://")
        set(${result_variable}
            "\"${url}\" uses plain http: the program only talks https to remote sites, so that nobody on the way can read or change what it loads. Plain http is allowed for localhost, 127.x.x.x and [::1] only, for local tests."
            PARENT_SCOPE)
    else()
        set(${result_variable}
            "\"${url}\" is not of the form https://host[:port][/path] (lower-case scheme, no trailing slash, query, fragment or user name)."
            PARENT_SCOPE)
    endif()
endfunction()

# Stops the configuration with a clear message when the cache variable holds an address not allowed.
function(zrv_require_maker_url variable)
    zrv_maker_url_problem("${${variable}}" problem)
    if(problem)
        message(FATAL_ERROR "${variable}: ${problem}\nSee \"The maker's sites\" in README.md.")
    endif()
endfunction()
