// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontWarmUp.h"

#ifdef ZRV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace zrv {

FontWarmUp::FontWarmUp()
{
#ifdef ZRV_HAVE_FONTCONFIG
    // Loads the configuration that Qt's font database then takes as fontconfig's current one.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace zrv
