# The two commands of the README:
#   make demo   builds what the demo needs and runs it against the simulated tracker
#   make test   builds everything and passes the tests (with a bounded fuzz run)
# Both install the Debian packages they need when any is missing. Also:
#   make docs   the header's HTML reference, in $(BUILD)/docs/html
#   make install PREFIX=DIR   installs into DIR (default: CMake's, /usr/local)

BUILD ?= build
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?=

.PHONY: all deps build clang test unit unit-clang fuzz demo docs install clean format

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCUTRAX_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The same project built with clang, warnings as errors too, so that both compilers keep it clean.
$(CLANG_BUILD)/build.ninja: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCUTRAX_WERROR=ON

clang: deps $(CLANG_BUILD)/build.ninja
	cmake --build $(CLANG_BUILD) -j $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DOCUTRAX_FUZZ=ON -DOCUTRAX_WERROR=OFF \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/net/isolated scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Both builds' suites run; the fuzz run comes first so that CTest's summary of the main build is
# the last thing printed.
test: build clang fuzz unit-clang unit

unit: build
	tests/net/isolated ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

unit-clang: clang
	tests/net/isolated ctest --test-dir $(CLANG_BUILD) -j $(JOBS) --output-on-failure --timeout 300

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
	rm -rf $(BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
