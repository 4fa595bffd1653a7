// Camera tags as the properties window's rows.
#include <gtest/gtest.h>

#include "image/PhotoDescription.h"

namespace {

TEST(PhotoDescription, RowsFromTags) {
  struct Case {
    const char* what;
    imaging::PhotoTags tags;
    PhotoDescription want;
  };
  auto tags = [](auto&& set) {
    imaging::PhotoTags t;
    set(t);
    return t;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"model names the make", tags([](auto& t) { t.make = "Canon", t.model = "Canon EOS R5"; }), {"Canon EOS R5"}},
      {"model names the make's first word",
       tags([](auto& t) { t.make = "NIKON CORPORATION", t.model = "NIKON D850"; }),
       {"NIKON D850"}},
      {"make and model", tags([](auto& t) { t.make = "Apple", t.model = "iPhone 15 Pro"; }), {"Apple iPhone 15 Pro"}},
      {"make only", tags([](auto& t) { t.make = "Fujifilm"; }), {"Fujifilm"}},
      {"full exposure",
       tags(
           [](auto& t) { t.exposureNum = 10, t.exposureDen = 2500, t.fNumber = 5.6, t.iso = 200, t.focalLength = 35; }),
       {"", "", "1/250 s, f/5.6, ISO 200, 35 mm"}},
      {"long exposure, focal length with a fraction",
       tags([](auto& t) { t.exposureNum = 5, t.exposureDen = 2, t.focalLength = 4.25; }),
       {"", "", "2.5 s, 4.2 mm"}},
      {"f-number only", tags([](auto& t) { t.fNumber = 1.8; }), {"", "", "f/1.8"}},
      {"date and lens",
       tags([](auto& t) { t.dateTaken = "2024:05:06 07:08:09", t.lens = "RF24-105mm"; }),
       {"", "RF24-105mm", "", "2024-05-06 07:08:09"}},
      {"position south and west with altitude below the sea",
       tags([](auto& t) {
         t.hasGps = true, t.latitude = -33.8568, t.longitude = -151.2153, t.hasAltitude = true, t.altitude = -12.5;
       }),
       {"", "", "", "", "33.856800\u00B0 S, 151.215300\u00B0 W, -12.5 m"}},
      {"position north and east",
       tags([](auto& t) { t.hasGps = true, t.latitude = 48.8584, t.longitude = 2.2945; }),
       {"", "", "", "", "48.858400\u00B0 N, 2.294500\u00B0 E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhotoDescription d = DescribePhoto(c.tags);
    EXPECT_EQ(d.camera, c.want.camera);
    EXPECT_EQ(d.lens, c.want.lens);
    EXPECT_EQ(d.exposure, c.want.exposure);
    EXPECT_EQ(d.dateTaken, c.want.dateTaken);
    EXPECT_EQ(d.position, c.want.position);
    EXPECT_EQ(d.empty(), c.want.empty());
  }
  EXPECT_TRUE(DescribePhotoFile("/nonexistent/picture.jpg").empty());
}

}  // namespace
