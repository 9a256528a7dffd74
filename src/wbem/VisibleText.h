// SPDX-License-Identifier: MIT
#pragma once

// Text from outside (a server's error words, an address from the settings)
// made safe to show in a terminal, a log or a tool tip. Every character that
// would act instead of being seen stands as \xNN per byte (NN upper-case
// hexadecimal): the C0 controls (ESC, BEL, line breaks...), DEL, the C1
// controls U+0080-U+009F, the marks that turn or isolate the direction of
// text (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and bytes that
// are not part of valid UTF-8. Everything else, backslashes included, stands
// as it is: the form is for people, not for reading back, and text already
// made visible comes back unchanged.

#include <string>
#include <string_view>

namespace platform {

std::string VisibleText(std::string_view text);

// A URL as messages and logs show it: the user and password of its
// authority ("http://ann:secret@host/" -> "http://host/") taken out, the
// rest as written; everything between "://" (or the start, for text
// without a scheme) and the last "@" counts as user and password. Works on
// any text, also one no URL parser accepts, so that an address that cannot
// be used is still shown without its password.
std::string UrlWithoutCredentials(std::string_view url);

} // namespace platform
