#pragma once
// Window messages between the threads and programs of one desktop: handles, message windows,
// posting and sending, WM_COPYDATA, registered messages, window look-up and global atoms.
#include "platform/win/Atoms.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WinTypes.h"
#include "platform/win/WindowTable.h"
