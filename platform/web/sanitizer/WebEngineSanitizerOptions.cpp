// Sanitizer defaults for the programs that host the browser engine, linked only into sanitizer
// builds of the targets that use platform_web (see platform/web/CMakeLists.txt). The sanitizer
// runtime reads these functions once at start-up, before main, so they are not instrumented.
extern "C" {

// libQt6WebEngineCore deletes one of its own objects through a type of another size when a page
// is destroyed (every frame of the report lies inside that library), so the new/delete size check
// is turned off in these programs only; every other check stays on.
__attribute__((visibility("default"), used, no_sanitize("address", "undefined"))) const char*
__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// libQt6WebEngineCore leaves objects of its own threads and pages at exit that only memory the
// leak checker does not scan still points to. The library carries no symbols for its internal
// functions, so its module is the only name a suppression can match. It stays confined to these
// programs: the same code's leaks show in every test program that does not start the engine.
__attribute__((visibility("default"), used, no_sanitize("address", "undefined"))) const char*
__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n";
}

}
