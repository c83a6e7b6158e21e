// The bridge's one error reporter and its error values. A failure is shown to the user once
// (the host's handler, else a Qt message box when a QApplication runs on the calling thread,
// else standard error) and then raised as a BridgeError inside the library; every export
// catches it and turns it into its failure value (scopebridge.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scopebridge/scopebridge_exports.h"

// The library's own caption.
inline constexpr const char* kBridgeCaption = "ASCOM Telescope Plugin";

// Raised inside the library only; code is SCOPEBRIDGE_ERROR or SCOPEBRIDGE_NOT_IMPLEMENTED.
struct BridgeError {
    std::uint32_t code;
};

// What the device said about a failure: the text of its last message since the request
// (UTF-8) and its name. Either may be empty.
struct DriverException {
    std::string description;
    std::string source;
};

// Shows the message (or the driver's own description, under the driver's name as caption),
// ends the scope when asked, and raises the library error. Never returns.
[[noreturn]] void report_driver_error(std::string_view message, const DriverException* info,
                                      bool end_scope);
// Raises the not-implemented error without a message.
[[noreturn]] void raise_not_implemented();

// A message of the library with one "%s" filled in.
std::string format_message(std::string_view pattern, std::string_view argument);

// Shows a box without raising (the readout refusal of InitScope shows one with the error icon).
void show_bridge_message(const std::string& text, const std::string& caption, bool error_icon);

// The host's handler (null: Qt or standard error). Texts passed to it are Latin-1.
void set_bridge_message_handler(BridgeMessageHandler handler, void* user);

// Ends the scope; defined with the exports, run by the reporter when end_scope is set.
void bridge_end_scope();
