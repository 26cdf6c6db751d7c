#include "support/recorder.h"
