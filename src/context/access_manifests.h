#pragma once
// The permission data of the shell's permission namespaces, built in: one AccessManifest (the
// shell's record, window_shell/permissions.h) per key ("core", "core:app", ..., "dialog", "fs",
// "shell").
#include "window_shell/permissions.h"

namespace orvessa {

// The 13 built-in manifests, in ascending key order.
AccessManifestSet build_access_manifests();

}  // namespace orvessa
