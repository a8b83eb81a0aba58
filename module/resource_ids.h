#pragma once

// Resource numbers of the module, shared by the resource script and the code. The resource
// compiler understands only macros.
#define TORVADEX_TYPELIB_RESOURCE 1
#define TORVADEX_PROJECT_NAME_STRING 100
#define TORVADEX_DESCRIPTION_STRING 101
#define TORVADEX_REGISTRY_RESOURCE 102
