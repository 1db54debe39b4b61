#pragma once
// The interface between a host and a media plug-in (a shared library with the extension ".vln"
// in the program folder's "vln" folder). Plain C: every export is extern "C" with the default
// calling convention, integers are 32 bits, handles and pointers are pointer-sized, wide texts are
// UTF-16 and "ANSI" texts UTF-8. A plug-in includes this header and exports the functions whose
// types follow under the names given in the comments.
#include "platform/files/VersionSections.h"

#include <cstdint>

extern "C" {

using VlnWindow = std::uint32_t;  // a window handle of the platform's message layer

// A 32-bit picture crossing the interface: BGRA bytes (on little-endian, a QImage of format
// ARGB32), rows of stride bytes.
struct VlnBitmap {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::uint8_t* bits;
};

// Callbacks the host hands to the plug-in.
using VlnCommandCallbackA = void (*)(std::int32_t media, const char* name, const char* value);
using VlnCommandCallbackW = void (*)(std::int32_t media, const char16_t* name, const char16_t* value);
// Lets the user choose a file: buffer holds the current name on entry and the chosen one, cut to
// capacity - 1 characters and terminated, on a nonzero answer. extensions may be null.
using VlnChooseMediaCallback = std::int32_t (*)(const char16_t* caption, char16_t* buffer,
                                                const char16_t* extensions, std::int32_t capacity);
// Resolves a media name to a local file path: copies it with its terminator into buffer (size
// bytes) and answers nonzero when the file exists; 0 when nothing fits or nothing is known.
using VlnPreviewMediaCallback = std::int32_t (*)(const char* mediaName, char* buffer, std::int32_t size);

// Exports. Required ones are marked; the host refuses a plug-in that lacks one of them.
using VlnLoadMediaFn = std::int32_t (*)(std::int32_t editMode, const std::uint8_t* params, std::int32_t length,
                                        VlnWindow parent, void* commandCallback,
                                        VlnChooseMediaCallback chooseMedia, const char* mediaFolder);  // VlnLoadMedia, required
using VlnMediaFn = void (*)(std::int32_t media);  // VlnPlayMedia, VlnStopMedia, VlnCloseMedia, VlnConfigure: required
using VlnSizeMediaFn = void (*)(std::int32_t media, std::int32_t width, std::int32_t height);  // VlnSizeMedia, required
using VlnCountFn = std::int32_t (*)(std::int32_t media);  // VlnMediaGetCount, VlnGetParamsLength, VlnGetPropertyCount: required
using VlnIndexedLengthFn = std::int32_t (*)(std::int32_t media, std::int32_t index);  // VlnMediaGetNameLength, VlnGetPropertyNameLength: required
// VlnMediaGetMediaName, required: writes at most capacity bytes, its terminator included.
using VlnGetMediaNameFn = void (*)(std::int32_t media, std::int32_t index, char* buffer, std::int32_t capacity);
// VlnGetParams, required: writes the bytes announced by VlnGetParamsLength.
using VlnGetParamsFn = void (*)(std::int32_t media, std::uint8_t* buffer);
using VlnSetVariableFn = std::int32_t (*)(std::int32_t media, const char* name, const char* value);  // VlnSetVariable, required
using VlnSetVariableWFn = std::int32_t (*)(std::int32_t media, const char16_t* name, const char16_t* value);  // VlnSetVariableW
using VlnCallFunctionFn = std::int32_t (*)(std::int32_t media, const char* a, const char* b, const char* c);  // VlnCallFunction, required
using VlnCallFunctionWFn = std::int32_t (*)(std::int32_t media, const char16_t* a, const char16_t* b,
                                            const char16_t* c);  // VlnCallFunctionW
// VlnGetPropertyDetails, required: the name into buffer (capacity bytes, terminator included),
// the plug-in's own details block at details.
using VlnGetPropertyDetailsFn = std::int32_t (*)(std::int32_t media, std::int32_t index, char* name,
                                                 void* details, std::int32_t capacity);
// VlnPreviewVlnSnapshot: 0 = still drawn, 1 = nothing to draw, other = the host draws the icon.
using VlnPreviewSnapshotFn = std::int32_t (*)(std::int32_t media, std::int32_t width, std::int32_t height,
                                              VlnBitmap* bitmap);
using VlnPreviewMediaPreviewFn = void (*)(VlnPreviewMediaCallback resolver);  // VlnPreviewMediaPreview
using VlnWideStringSupportEnableFn = void (*)();  // VlnWideStringSupportEnable
using VLNIsMultithreadSafeFn = std::uint8_t (*)();  // VLNIsMultithreadSafe: 0 = only on the caller's thread
// An entry for vlnrun: window, library handle, the arguments as one line, show command.
using VlnRunEntryFn = void (*)(VlnWindow window, void* instance, const char* arguments, std::int32_t show);
}
