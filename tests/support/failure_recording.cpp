/*
 * Records a test's play in memory through the runtime's InputRecorder and, when the object is
 * destroyed, writes it to a file if the running test has failed. Only a reference to the Runtime
 * is kept, so the Runtime must outlive this object.
 */
#include "support/failure_recording.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/recording.h"
#include "platform/core/runtime.h"

namespace lifespan::testing {

FailureRecording::FailureRecording(Runtime& rt, std::string scene) : rt_(rt) {
  rt.system<InputRecorder>().openInMemory(rt.random().seed(), scene);
}

FailureRecording::~FailureRecording() {
  if (!::testing::Test::HasFailure()) return;
  const std::filesystem::path file = fileForCurrentTest();
  std::string error;
  // The error code form keeps a folder that can't be made from throwing out of a destructor, which
  // would end the test program.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (write(file, error))
    ADD_FAILURE() << "the run this test played is saved as a recording: lifespan --replay " << file.string();
  else
    ADD_FAILURE() << "the run this test played could not be saved as a recording: " << error;
}

bool FailureRecording::write(const std::filesystem::path& file, std::string& error) const {
  InputRecorder* recorder = rt_.findSystem<InputRecorder>();
  if (!recorder) {
    error = "nothing was recorded";
    return false;
  }
  return recorder->save(file, error);
}

std::filesystem::path FailureRecording::fileForCurrentTest() {
  const char* folder = std::getenv("LIFESPAN_TEST_RECORDINGS");
  // A variable that is set but empty counts as unset.
  std::filesystem::path dir = folder && *folder ? std::filesystem::path(folder) : std::filesystem::path(::testing::TempDir());
  std::string name = "test";
  // Outside a running test there is no info, and the file is test.rec.
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised names carry '/', which must not make folders.
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return dir / (name + ".rec");
}

}  // namespace lifespan::testing
