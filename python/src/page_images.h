// Pages made of images for the Python package, under the faxpage-io library's page rule (the
// rule the tool's create and add follow): images in memory (the packed or grey rows the
// package makes of Pillow images and numpy arrays) and every page of an image file.
#pragma once

#include <pybind11/pybind11.h>

namespace faxpage_python {

// Adds encode_image and ImagePages to the module.
void RegisterPageImages(pybind11::module_& module);

}  // namespace faxpage_python
