// faxpage::Error codes as Python exceptions:
//   not a fax page file, impossible page sizes,
//   a deletion that would damage a page             faxpage.FormatError (a ValueError)
//   any error with the system's cause               the OSError subclass of its errno
//                                                   (FileNotFoundError, PermissionError,
//                                                   IsADirectoryError, BlockingIOError, ...)
//   the file cannot be opened or created            OpenFailed (an OSError)
//   a read or write failed                          OSError
//   no such page                                    IndexError
//   no page would be left, file full, bad image     ValueError
//   a change asked of a file opened for reading     io.UnsupportedOperation
#include "errors.h"

#include "faxpage/error.h"
#include "open_file.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

// The Python exception classes, kept for the life of the interpreter.
struct ExceptionClasses {
  py::object formatError;
  py::object openFailed;
  py::object unsupportedOperation;
};

ExceptionClasses& Classes() {
  // Leaked on purpose: the interpreter may be finalised before static destructors run.
  static ExceptionClasses* classes = new ExceptionClasses();
  return *classes;
}

PyObject* ClassFor(faxpage::ErrorCode code) {
  switch (code) {
    case faxpage::ErrorCode::kNotFaxFile:
    case faxpage::ErrorCode::kImpossibleSize:
    case faxpage::ErrorCode::kDamagingMove:
    case faxpage::ErrorCode::kDamagingEdit:
      return Classes().formatError.ptr();
    case faxpage::ErrorCode::kOpenFailed:
    case faxpage::ErrorCode::kCreateFailed:
      return Classes().openFailed.ptr();
    case faxpage::ErrorCode::kReadFailed:
    case faxpage::ErrorCode::kWriteFailed:
      return PyExc_OSError;
    case faxpage::ErrorCode::kNoSuchPage:
      return PyExc_IndexError;
    case faxpage::ErrorCode::kLocked:
      return PyExc_BlockingIOError;
    case faxpage::ErrorCode::kLastPage:
    case faxpage::ErrorCode::kFileFull:
    case faxpage::ErrorCode::kBadImage:
    case faxpage::ErrorCode::kTooLarge:
      return PyExc_ValueError;
    case faxpage::ErrorCode::kReadOnly:
      return Classes().unsupportedOperation.ptr();
  }
  return PyExc_RuntimeError;
}

// Raises the OSError for an error with the system's cause: OSError(errno, words) picks the
// subclass of errno. The words of an open or create failure are the system's own; the others
// keep the library's message.
void RaiseWithCause(const faxpage::Error& error) {
  const faxpage::ErrorCode code = error.code();
  const bool opening =
      code == faxpage::ErrorCode::kOpenFailed || code == faxpage::ErrorCode::kCreateFailed;
  const std::string words = opening                               ? error.cause().message()
                            : code == faxpage::ErrorCode::kLocked ? faxpage::Describe(code)
                                                                  : std::string(error.what());
  PyObject* raised =
      PyObject_CallFunction(PyExc_OSError, "is", error.cause().value(), words.c_str());
  if (raised == nullptr) return;  // the call's own error stands
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised)), raised);
  Py_DECREF(raised);
}

// True for a cause that is an errno value.
bool HasErrno(const std::error_code& cause) {
  return cause && (cause.category() == std::generic_category() ||
                   cause.category() == std::system_category());
}

}  // namespace

void RegisterErrors(py::module_& module) {
  ExceptionClasses& classes = Classes();
  classes.formatError = py::module_::import("faxpage._errors").attr("FormatError");
  classes.unsupportedOperation = py::module_::import("io").attr("UnsupportedOperation");
  classes.openFailed = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("faxpage._faxpage.OpenFailed",
                                "The library could not open or create a file and the system "
                                "gave no reason.",
                                PyExc_OSError, nullptr));
  if (!classes.openFailed) throw py::error_already_set();
  module.attr("OpenFailed") = classes.openFailed;

  py::register_exception_translator([](std::exception_ptr pending) {
    try {
      if (pending) std::rethrow_exception(pending);
    } catch (const faxpage::Error& error) {
      if (HasErrno(error.cause())) {
        RaiseWithCause(error);
      } else {
        PyErr_SetString(ClassFor(error.code()), error.what());
      }
    } catch (const ClosedFileError&) {
      PyErr_SetString(PyExc_ValueError, "I/O operation on closed file");
    }
  });
}

}  // namespace faxpage_python
