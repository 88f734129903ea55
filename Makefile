# The two commands of a fresh machine:
#   make run    the workstation, against the bundled sample portals
#   make test   every suite
.PHONY: run test deps build build-sample install bench fuzz clean

JOBS ?= $(shell nproc)
SAMPLE_PORT ?= 18080
PREFIX ?= /usr/local

deps:
	@tools/ensure-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# The workstation built against the sample portals on three loopback hosts.
build-sample: deps
	cmake -S . -B build-sample -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	    -DVELMORANT_DELIVERY_BASE_URL=http://127.0.0.1:$(SAMPLE_PORT) \
	    -DVELMORANT_ADMIN_BASE_URL=http://127.0.0.2:$(SAMPLE_PORT) \
	    -DVELMORANT_PAY_BASE_URL=http://127.0.0.3:$(SAMPLE_PORT)
	cmake --build build-sample -j $(JOBS) --target velmorant-workstation

# The workstation of `make build`, with its desktop entry and icon, under PREFIX.
install: build
	cmake --install build --prefix $(PREFIX)

run: build-sample
	@tools/run-sample.sh $(SAMPLE_PORT)

test: deps
	@tools/run-tests.sh

bench: build build-sample
	@bench/run-bench.sh

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DVELMORANT_FUZZ=ON
	cmake --build build-fuzz --target url_fuzz_run

clean:
	rm -rf build build-sample build-asan build-fuzz
