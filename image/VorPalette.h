// VorPalette: the program's logical palette — from an image, from the system palette, the standard
// layout, identity palettes, the grid drawing, and the RIFF "PAL " palette file.
#pragma once

#include <string>

#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

class VorDIB;

// The twenty static colours as written by the program: entries 0-9, then 246-255.
extern const PALETTEENTRY kReferenceStaticColours[20];

// TRUE when entries 0-9 and 246-255 hold one of the three known static layouts.
BOOL IsStandardStaticLayout(const PALETTEENTRY entries[256]);

// The octree reduction of a library image to 8 bits onto the standard palette's entries 0-254, slot
// 255 black (ordinal 64 with 8 bits and 256 colours). The library status.
int OctreeOntoStandardPalette(int image);

class VorPalette : public CPalette {
  DECLARE_SERIAL(VorPalette)

 public:
  VorPalette() = default;

  BOOL CreateFromDIB(const VorDIB* dib);
  BOOL CreateFromSystemPalette();
  BOOL CreateFromLogPalette(const LOGPALETTE* lp);
  BOOL CopyFrom(const CPalette* other);
  int GetEntryCount() const { return CPalette::GetEntryCount(); }
  BOOL CreateStandardPalette();
  // A zero-filled 256-entry table the caller frees with FreeEntries: entries 10-245 when
  // bMiddleOnly, else 0-254 (slot 255 stays zero).
  RGBQUAD* GetEntries(BOOL bMiddleOnly) const;
  static void FreeEntries(RGBQUAD* table);
  BOOL MakeIdentity(int nStyle);
  void DrawPalette(CDC* dc, const RECT* rc, BOOL bForceBackground, BOOL bOneRow);
  BOOL LoadFile(const std::string& path);
  BOOL ReadFromFile(CFile* file);
  BOOL WriteToFile(CFile* file);
};
