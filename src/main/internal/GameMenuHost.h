#pragma once
// The menus' host in the game: each request goes to the system that owns
// it, through that system's process-wide pointer; a system that is not
// there (no audio in a folder without banks) is simply not asked.
#include <memory>

#include "menus/MenuHost.h"

std::unique_ptr<MenuHost> MakeGameMenuHost();
