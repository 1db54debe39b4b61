// A stand-in helper program for the version-information tests: a version and a description,
// no icon.
#define VLN_SECTION(name) __attribute__((section(name), used))

VLN_SECTION(".vlninfo") const char vlnInfo[] = "FileVersion=1.0.65535.2\r\nFileDescription=Stock Ticker Helper\r\n";

int main()
{
    return 0;
}
