// Stand-in plug-ins for the plug-in list's tests: only version sections, no code worth running.
// LIST_PLUGIN_NEWER builds the newer release of the same plug-in.

#define VLN_SECTION(name) __attribute__((section(name), used))

extern "C" {

#ifdef LIST_PLUGIN_NEWER
VLN_SECTION(".vlninfo") const char vlnInfo[] =
    "FileVersion=2.0.0.0\n"
    "FileDescription=Weather board, second edition\n"
    "Category=Weather\n";
#else
VLN_SECTION(".vlninfo") const char vlnInfo[] =
    "FileVersion=1.0.0.1\n"
    "FileDescription=Weather board\n"
    "LongDesc=Shows the forecast of a town from a feed, with pictures for sun, cloud and rain.\n"
    "Category=clocks, ,weather ,RSS feed\n";
#endif

int VlnListTestExport() { return 2; }
}
