// The program's command line, its manual page and its operator console.
#pragma once

#include "command_line.h"
#include "console.h"
#include "manual.h"
