# The two commands of the README:
#   make demo   builds what the demo needs and runs it against the simulated tracker
#   make test   builds everything and passes the tests (with a bounded fuzz run)
# Both install the Debian packages they need when any is missing. Also:
#   make docs   the header's HTML reference, in $(BUILD)/docs/html
#   make install PREFIX=DIR   installs into DIR (default: CMake's, /usr/local)

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?=

.PHONY: all deps build asan tsan test unit unit-asan unit-tsan fuzz demo docs install clean format

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCUTRAX_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The same project under the sanitizers, warnings as errors too: with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (so that clang keeps it clean as well as GCC), and with GCC,
# ThreadSanitizer (clang's runtime for it cannot be loaded into the Python interpreter).
$(ASAN_BUILD)/build.ninja: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DOCUTRAX_WERROR=ON -DOCUTRAX_SANITIZE_ADDRESS=ON

asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

$(TSAN_BUILD)/build.ninja: CMakeLists.txt
	CC=gcc CXX=g++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DOCUTRAX_WERROR=ON -DOCUTRAX_SANITIZE_THREAD=ON

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DOCUTRAX_FUZZ=ON -DOCUTRAX_WERROR=OFF \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/net/isolated scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every build's suite runs: the fuzz run first, then the plain build's suite, then the suite
# under each sanitizer.
test: build asan tsan fuzz unit unit-asan unit-tsan

unit: build
	tests/net/isolated ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

unit-asan: asan
	tests/net/isolated ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 300

unit-tsan: tsan
	tests/net/isolated ctest --test-dir $(TSAN_BUILD) -j $(JOBS) --output-on-failure --timeout 300

# Only the library, the simulator, the examples and the benchmarks that scripts/demo runs.
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target demo_programs
	scripts/demo $(BUILD)

docs: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target docs

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

format:
	find include src sim tests bench examples -name '*.h' -o -name '*.cpp' -o -name '*.c' | \
	    xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
