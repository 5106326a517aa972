// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"
