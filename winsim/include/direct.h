#pragma once
#include <winsim/kernel.h>
