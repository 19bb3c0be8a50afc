#include "sip/sipuseragent.h"
