#pragma once

// Host and module share one copy of the platform; its classes keep default visibility even
// inside the module, which is built with hidden visibility, so type identity holds across both.
#define PLAT_API __attribute__((visibility("default")))
