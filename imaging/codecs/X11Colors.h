// The X11 colour table: names as X11 knows them (rgb.txt), for readers of formats that name colours.
#pragma once

#include <cstdint>
#include <string_view>

namespace imaging {

// `key` lower case without blanks ("firebrick1", "lightslategrey"). False for a name X11 does not know.
bool LookupX11Color(std::string_view key, uint8_t* r, uint8_t* g, uint8_t* b);

}  // namespace imaging
