// A drive object source that reaches for the application.
#include "app/StartupPlan.h"
