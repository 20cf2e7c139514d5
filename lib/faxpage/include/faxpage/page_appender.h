// Appending many pages encoded on several threads. Pages come in one at a time and in order
// from a producer on one thread (the pages of an image being read, images handed in from
// Python); they are encoded on up to N threads at once and appended to the file in the order
// they came, so that the file holds the same bytes whatever N is. At most 2N pages are in
// flight (handed in and not yet appended), so memory stays bounded however many pages come.
// Only standard library threads are used; N counts the thread that hands the pages in, which
// encodes pages itself while it waits for the oldest one. Pages go in through FaxFile::Append,
// so that a batch the file holds open (FaxFile::BeginAppends) takes them all, to join the chain
// at its commit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "faxpage/export.h"
#include "faxpage/fax_file.h"
#include "faxpage/records.h"

namespace faxpage {

class FAXPAGE_API PageAppender {
 public:
  // Work done on the encoding thread before the page is encoded (reading its rows from where
  // they lie, say). What it throws comes out of Push or Finish at the page's turn.
  using Prepare = std::function<void(Bitmap& image)>;
  // Called on the thread that calls Push and Finish with each page's image once the page is
  // appended, so that its storage can be used for another page: from Push once 2N newer pages
  // are appended as well (storage the encoding threads have just read is slow to fill again
  // from another core), from Finish for every page. So at most 4N images are held at once.
  using Recycle = std::function<void(Bitmap&& image)>;

  // Appends to file, coding every page as coding, on threads threads (1 or less: on the
  // calling thread alone). The file must stay open while the appender lives, and no other
  // call may change it while Push or Finish runs.
  PageAppender(FaxFile& file, Coding coding, int threads, Recycle recycle = {});
  // Waits for the pages being encoded; pages not yet appended are dropped.
  ~PageAppender();
  PageAppender(const PageAppender&) = delete;
  PageAppender& operator=(const PageAppender&) = delete;

  // Hands in the next page: prepare (when given) runs on it, it is widened with white to the
  // width a page records (WidenToPageWidth) and encoded (Encode) on an encoding thread, and it
  // is appended (FaxFile::Append) once every page before it is. While 2N pages are in flight
  // this appends the oldest first (waiting for it, or encoding meanwhile). Throws what
  // preparing, encoding or appending the oldest page in flight threw when its turn came. That
  // ends the appending: the pages before it are in the file, the pages behind it are dropped,
  // and later calls of Push and Finish throw the same again.
  void Push(Bitmap image, Prepare prepare = {});
  // Appends every page still in flight, in order. Throws as Push.
  void Finish();

  // Pages appended so far.
  std::size_t appended() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace faxpage
