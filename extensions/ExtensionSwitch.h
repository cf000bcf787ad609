#pragma once

// Whether the host uses the extensions. Off until the host says so, once, after loading; a Part
// window asks this before doing anything beyond what it always did.
namespace ext {

bool extensionsOn();
void switchExtensionsOn();

} // namespace ext
