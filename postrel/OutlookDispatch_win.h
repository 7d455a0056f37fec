// Outlook's COM object model through IDispatch, behind the object model seam.
// MinGW has no Outlook type library, so every member is called by name
// (GetIDsOfNames, then Invoke); the three properties every item has are read
// by their fixed DISPIDs. Failing calls raise ol::COutlookError.
#pragma once

#include "postrel/OutlookModel.h"

// Outlook's Application: created by its class identifier for any server
// context, made running and asked for its application interface. Null when
// any step fails. COM must be initialised on the calling thread already.
ol::ApplicationPtr CreateOutlookApplication();
