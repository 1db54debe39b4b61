#pragma once
// How the page editor's page-only mode ends: the script editor that waits for it learns from the
// exit code whether the page was saved, or whether the user's name and password were refused.
constexpr int kPageOnlySaved = 0;
constexpr int kPageOnlyNotSaved = 2;
constexpr int kPageOnlyRefused = 3;
