// A stand-in program for the project editor's tests: a helper or the integrity checker. It carries
// a version and a description, and notes how it was started (each argument on a line, then the
// password it found in its environment) in "<its own path>.ran".
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#define VLN_SECTION(name) __attribute__((section(name), used))

VLN_SECTION(".vlninfo") const char vlnInfo[] = "FileVersion=" STUB_VERSION "\r\nFileDescription=" STUB_DESCRIPTION "\r\n";

int main(int argc, char** argv)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    const std::string ran = std::string(self) + ".ran.tmp";
    FILE* out = std::fopen(ran.c_str(), "w");
    if (!out)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    const char* password = std::getenv("VORLANE_PASSWORD");
    std::fprintf(out, "PASSWORD=%s\n", password ? password : "<unset>");
    std::fclose(out);
    // Appears whole or not at all for a test that waits for it.
    std::rename(ran.c_str(), (std::string(self) + ".ran").c_str());
    return 0;
}
