// The platform layer reaching up into the model.
#include <QString>
#include "model/PointD.h"
