// Camera tags to the properties window's texts.
#include "image/PhotoDescription.h"

#include <cctype>
#include <cmath>

#include "image/ImagingLib.h"
#include "platform/Strings.h"

namespace {

// "%g" without a trailing ".0" and with at most `digits` decimals.
std::string Number(double v, int digits = 1) {
  std::string s = Format("%.*f", digits, v);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string ExposureTime(uint32_t num, uint32_t den) {
  const double seconds = double(num) / double(den);
  if (seconds >= 0.3) return Number(seconds) + " s";
  // Short times as the camera shows them: one over the reciprocal.
  return "1/" + Number(std::round(1 / seconds), 0) + " s";
}

// Whether the model begins with the make's first word ("NIKON CORPORATION", "NIKON D850"), ignoring case.
bool ModelNamesMake(const std::string& make, const std::string& model) {
  const std::string word = make.substr(0, make.find(' '));
  if (word.empty() || model.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(model[i])))
      return false;
  return true;
}

void Append(std::string* text, const std::string& part) {
  if (part.empty()) return;
  if (!text->empty()) *text += ", ";
  *text += part;
}

}  // namespace

PhotoDescription DescribePhoto(const imaging::PhotoTags& t) {
  PhotoDescription d;
  d.camera = t.model;
  if (!t.make.empty() && !ModelNamesMake(t.make, t.model)) d.camera = t.make + (t.model.empty() ? "" : " " + t.model);
  d.lens = t.lens;
  if (t.exposureDen != 0 && t.exposureNum != 0) Append(&d.exposure, ExposureTime(t.exposureNum, t.exposureDen));
  if (t.fNumber > 0) Append(&d.exposure, "f/" + Number(t.fNumber));
  if (t.iso > 0) Append(&d.exposure, "ISO " + std::to_string(t.iso));
  if (t.focalLength > 0) Append(&d.exposure, Number(t.focalLength) + " mm");
  // "YYYY:MM:DD HH:MM:SS": the date's colons become dashes.
  d.dateTaken = t.dateTaken;
  if (d.dateTaken.size() >= 10 && d.dateTaken[4] == ':' && d.dateTaken[7] == ':') d.dateTaken[4] = d.dateTaken[7] = '-';
  if (t.hasGps) {
    d.position = Format("%.6f\u00B0 %c, %.6f\u00B0 %c", std::fabs(t.latitude), t.latitude < 0 ? 'S' : 'N',
                        std::fabs(t.longitude), t.longitude < 0 ? 'W' : 'E');
    if (t.hasAltitude) d.position += ", " + Number(t.altitude) + " m";
  }
  return d;
}

PhotoDescription DescribePhotoFile(const std::string& path) {
  imaging::PhotoTags tags;
  if (path.empty() || ImgLib::PhotoTagsOfPath(path, &tags) < 0) return {};
  return DescribePhoto(tags);
}
