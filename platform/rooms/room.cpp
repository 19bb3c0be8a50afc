#include "rooms/room.h"
