/*
 * Defines the shared invalid handle, whose value is 0xFFFFFFFF.
 */
#include "Core/types/handle/Handle.h"

const Handle INVALID_HANDLE;
