#include "player/audioplayer.h"
