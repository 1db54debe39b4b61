#pragma once
// How the page editor's page-only mode ends: the script editor that waits for it reads the page
// back from the database, and learns from the exit code only whether the user's name and password
// were refused.
constexpr int kPageOnlyDone = 0;
constexpr int kPageOnlyRefused = 3;
