// The two global scope schemas: what one scope entry of the file-system and of the shell plug-in
// looks like. Kept as JSON text, parsed when the manifests are built.
#include "context/access_manifests_tables.h"

namespace orvessa::manifest_tables {
namespace {

constexpr const char* kFsSchema = R"json(
{
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "FsScopeEntry",
  "description": "One path the file-system plug-in may reach, as a path pattern that may start with a base-folder variable such as $APPDATA.",
  "anyOf": [
    {"type": "string", "description": "The path pattern itself."},
    {"type": "object", "required": ["path"], "properties": {"path": {"type": "string", "description": "The path pattern."}}}
  ]
}
)json";

// A shell scope entry needs a non-empty "name" and either a "cmd" string or a "sidecar" boolean.
// "args" is true for any arguments, false for none (the default), or an ordered list whose items
// are exact text or an object with a "validator" expression and an optional "raw" flag.
constexpr const char* kShellSchema = R"json(
{
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "ShellScopeEntry",
  "description": "A program that the shell plug-in may run, and the arguments it may be given.",
  "type": "object",
  "anyOf": [
    {"required": ["name", "cmd"], "properties": {"cmd": {"type": "string", "description": "The program's path; it may start with a base-folder variable."}}},
    {"required": ["name", "sidecar"], "properties": {"sidecar": {"type": "boolean", "description": "Whether the program ships beside the application's own executable."}}}
  ],
  "properties": {
    "name": {"type": "string", "minLength": 1, "description": "The name by which the page names the program."},
    "args": {"description": "The arguments the program may be given.", "default": false, "allOf": [{"$ref": "#/definitions/ShellAllowedArgs"}]}
  },
  "additionalProperties": false,
  "examples": [{"name": "open-folder", "cmd": "xdg-open", "args": ["$HOME"]}, {"name": "helper", "sidecar": true}],
  "definitions": {
    "ShellAllowedArgs": {
      "description": "Either permission for any arguments or none, or the list of allowed arguments.",
      "anyOf": [
        {"type": "boolean", "description": "true allows any arguments, false none."},
        {"type": "array", "description": "The arguments, in order.", "items": {"$ref": "#/definitions/ShellAllowedArg"}}
      ]
    },
    "ShellAllowedArg": {
      "description": "One argument: fixed text or text checked against a pattern.",
      "anyOf": [
        {"type": "string", "description": "An argument that must be given exactly."},
        {"type": "object", "description": "An argument checked against a regular expression.", "required": ["validator"],
         "properties": {
           "validator": {"type": "string", "description": "The regular expression the whole argument must match."},
           "raw": {"type": "boolean", "description": "Use the expression as written, without anchoring it.", "default": false}
         },
         "additionalProperties": false}
      ]
    }
  }
}
)json";

}  // namespace

// Each call parses the text afresh and returns a new json value; text that did not parse would
// make nlohmann::json::parse throw, so both schemas are parsed whenever the manifests are built.
nlohmann::json fs_scope_schema() { return nlohmann::json::parse(kFsSchema); }
// build_command_manifest attaches this schema only to the manifest under the key "shell".
nlohmann::json shell_scope_schema() { return nlohmann::json::parse(kShellSchema); }

}  // namespace orvessa::manifest_tables
