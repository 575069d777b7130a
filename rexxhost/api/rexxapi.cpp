// librexxapi carries no code of its own: it exists under the name native
// packages link against and pulls in librexx, where the API lives.
#include "rexxapi.h"
