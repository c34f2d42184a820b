#pragma once
// Builds the shell's application context from the data built into the program: configuration,
// product information, the page's grants, and the embedded page with the window icon.
#include "context/configuration.h"
#include "window_shell/application_context.h"

namespace orvessa {

// Everything but the embedded page and the icon (orvessa_context): what the access decisions, the
// menu and the plug-ins need, so the shell's logic is tested without building the page.
ApplicationContext build_context_without_page(const BuiltInTexts& texts = {});

// The whole record (orvessa_embedded_page, which holds the built page). Throws RequiredParseError
// when a built-in text fails to parse; nothing is decompressed or read from disk.
ApplicationContext build_application_context(const BuiltInTexts& texts = {});

}  // namespace orvessa
