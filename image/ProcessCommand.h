// The processing command: the one way to rotate, flip, resize, change the colour depth, give an image
// an identity palette or apply a palette file, on a packed DIB, through the imaging library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Types.h"

// Processing operation codes.
enum ProcessOperation : int {
  kOpRotate90 = 0,
  kOpRotate180 = 1,
  kOpRotate270 = 2,
  kOpFlipHorizontal = 3,
  kOpFlipVertical = 4,
  kOpResize = 5,
  kOpMonoPattern = 6,
  kOpMonoHalftone = 7,
  kOpMonoDiffusion = 8,
  kOp16Pattern = 9,
  kOp16Diffusion = 10,
  kOp16OctreeVga = 11,
  kOp16Octree = 12,
  kOp256GrayScale = 13,
  kOp256Popularity = 14,
  kOp256MedianCut = 15,
  kOp256Octree = 16,
  kOpNone = 17,
  kOpIdentityPalette = 18,
  kOpApplyPaletteFile = 19,
  kOp16ColorPromotion = 20,
  kOp256ColorPromotion = 21,
  kOpTrueColorPromotion = 22,
};

// The 16-colour promotion of a 1-bit library image: promotion to 8 bits, then the octree onto the VGA
// table. The library status.
int PromoteToVga(int image);

// Status of a command run without a source, or while its library image is still open.
constexpr int kStatusNoSource = -8;

// The largest width or height a resize is asked for (Resize Image, the wizard's size page): a
// photograph's own size must fit.
constexpr int kMaxResizeSide = 65535;

class CAlbumItem;

// An image command: one unit of work with the batch engine's two bookkeeping flags.
class CImageCommand : public CObject {
 public:
  ~CImageCommand() override = default;
  virtual BOOL Execute() = 0;

  // The batch job's calls around the steps; nothing by default. Before a pass over the slides (in
  // step order) a command may start work for later steps; after the pass, or when the job stops, it
  // drops what was made ahead and not used.
  virtual void BeginPass(const std::vector<CAlbumItem*>& slides) { (void)slides; }
  virtual void EndPass() {}
  // The slide of the step about to run.
  virtual void SetCurrentSlide(CAlbumItem* slide) { (void)slide; }

  BOOL m_bYesToAll = FALSE;  // the replace confirmation was answered "Yes to All"
  BOOL m_bStop = FALSE;      // the user cancelled: the job ends after the current step

 protected:
  CImageCommand() = default;
};

class CProcessCommand : public CImageCommand {
 public:
  CProcessCommand() = default;
  CProcessCommand(const CProcessCommand&) = delete;
  CProcessCommand& operator=(const CProcessCommand&) = delete;

  // Runs the operation on the source. TRUE with m_lpResult set; FALSE with the error in m_nStatus.
  // The result is the source itself (unchanged, or changed in place by 18, the in-place branch of
  // 19 and, with m_bInPlace, 1, 3 and 4) or a new block the caller owns. The library never takes the source over: a
  // caller that installs a new result frees the block it replaces.
  BOOL Execute() override;

  int m_nBatch = 1;                          // always 1 for a processing command
  BITMAPINFOHEADER* m_lpSource = nullptr;    // the image to work on; never freed here
  BITMAPINFOHEADER* m_lpResult = nullptr;    // the image made by the last Execute
  BOOL m_bAdoptSource = TRUE;                // the library image refers to the source instead of a copy
  BOOL m_bDither = FALSE;                    // 19: dither onto the palette
  BOOL m_bDiffuse = FALSE;                   // 12, 14, 15, 16: diffuse colour errors onto the new table
  // 1, 3, 4 change the source block where it lies and give it as the result, for a caller whose
  // source is its own working copy: no second picture is made.
  BOOL m_bInPlace = FALSE;
  int m_nImage = -1;                         // the open library image, -1 when none
  int m_nStatus = 0;                         // library status of the last step
  int m_nWidth = 0;                          // 5: the new size
  int m_nHeight = 0;
  int m_nIdentityStyle = 0;                  // 18: 0 Table Lookup, 1 Palette Manager
  int m_nOperation = kOpNone;
  std::string m_strPaletteFile;              // 19: the palette file
  // 19: why the palette file could not be used, naming it ("Failed to read palette file '%1'." and the
  // cause); empty when the palette file was read or the step failed for another reason.
  std::string m_strPaletteError;

  // One step of a processing job on a slide's file: read, run the operation, convert for a file-format
  // job, confirm a replacement, save; each failure asked about with OK and Cancel, Cancel setting
  // m_bStop. The slide itself is never changed.
  void ProcessFile(const std::string& path);
  // Where ProcessFile writes the result of `path`.
  std::string TargetPath(const std::string& path) const;
  // A file-format job's depth conversion for an image of `bits` into `targetBits`: a promotion, the
  // reduction code, or kOpNone.
  static int DepthConversion(int bits, int targetBits, int reductionCode);

  // Batch file-format jobs.
  BOOL m_bOverwrite = FALSE;   // write over the source file instead of making new images
  int m_nTargetBits = 0;       // bits per pixel of the new format: 1, 4, 8 or 24
  int m_nReductionCode = 0;    // the operation used when the image has more bits than the target
  int m_nFormatId = 0;         // the format written
  std::string m_strOutputFolder;  // new images go here; empty keeps each beside its source
  std::string m_strExtension;     // extension of the new format, without the dot

 private:
  void Perform(int bits);
  void VgaPromotion();
  // A flip or half turn, in the source's block with m_bInPlace.
  void Flip(int (*inPlace)(int, bool*), int (*aside)(int));
  void IdentityPalette(int bits);
  void ApplyPaletteFile(int bits);
  // The library image's packed DIB as the result; out of memory when it cannot be made.
  bool TakeLibraryResult();
};

// The Confirm File Replace question of processing jobs in new-images mode.
enum ConfirmReplaceAnswer : int { kReplaceYes = 0, kReplaceYesToAll = 1, kReplaceNo = 2, kReplaceCancel = 3 };
using ConfirmReplaceFn = std::function<int(const std::string& path)>;
// Installs the question for the whole process (the program's dialog, run on the UI thread; a tool's
// own) and returns the one it replaces. It is called from the job's worker thread.
ConfirmReplaceFn SetConfirmReplaceHook(ConfirmReplaceFn hook);
// The answer for a target: Yes without asking when no file has that name; otherwise the hook's, and
// without a hook No, the answer that changes nothing, as nobody can be asked.
int ConfirmReplace(const std::string& path);
