#pragma once
// The Flash tests make their movies with the platform's SWF writer.
#include "platform/swf/SwfWriter.h"

namespace testsupport {
using vln::flash::SwfWriter;
}  // namespace testsupport
