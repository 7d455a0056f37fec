// Drive letters of an emulated drive inside a Wine prefix, so that file
// operations of a Windows process on "G:\" see the files of the unit's
// visible zone.
//
// Each zone of a unit has a folder of files in the drive folder:
// lun<N>/public and lun<N>/private. While the drive is plugged, the folder of
// the visible zone is renamed to lun<N>/view, and a zone switch renames the
// two folders again; the letter's link in the prefix points at lun<N>/view
// for good, so it always shows the visible zone, and shows nothing while the
// drive is unplugged. The CD unit's files are in cd/view the same way.
//
// These folders are the file view only: the zone's sectors in flash.img are
// a separate store that the sector commands read and write (a formatter
// writes the file system there); the two are not kept in step.
#pragma once

#include <string>

namespace emu {

// Links `prefix`/dosdevices/<letter>: to the view folder of each unit and
// registers the letters' drive types (removable disk units, the CD unit as
// CD-ROM) in the prefix's registry by running `wine reg add` with
// WINEPREFIX=`prefix`, unless `registry` is false. False with `error`.
bool MapDriveIntoWine(const std::string& dir, const std::string& prefix, bool registry,
                      std::string* error);

}  // namespace emu
