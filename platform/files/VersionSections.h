#pragma once
// Puts a program's or plug-in's version information and icon into ELF sections of their own, so
// that other programs read them without loading the file (see FileVersionInfo.h).

// Key=value lines: VLN_VERSION_INFO("FileVersion=1.0.0.0\nFileDescription=...\n");
#define VLN_VERSION_INFO(text)                                                                     \
    extern "C" __attribute__((section(".vlninfo"), used, visibility("hidden"))) const char vlnVersionInfo[] = text

// A PNG file copied into the file at build time (an absolute path as a string literal).
#define VLN_ICON_FILE(pngPath) __asm__(".pushsection .vlnicon,\"a\"\n.incbin \"" pngPath "\"\n.popsection\n")
