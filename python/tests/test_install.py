"""cmake --install puts the package into the prefix's site-packages, where it imports and
works without the build tree."""

import os
import re
import subprocess
import sys

import pytest


def _cache_value(build, name):
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    return re.search(rf"^{name}:\w+=(.*)$", cache, re.M).group(1)


@pytest.mark.skipif(os.environ.get("FAXPAGE_SANITIZED") == "1",
                    reason="a sanitizer build is tested in its build tree, not installed")
def test_installed_package_imports_and_reads(tmp_path, pages):
    build = os.environ.get("FAXPAGE_BUILD_DIR")
    assert build, "FAXPAGE_BUILD_DIR must name the build tree (ctest sets it)"
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True, timeout=120)
    site = prefix / _cache_value(build, "FAXPAGE_PYTHON_INSTALL_DIR")
    assert (site / "faxpage" / "pillow.py").is_file()
    script = (
        "import sys, numpy, faxpage, faxpage.pillow\n"
        "from PIL import Image\n"
        "assert faxpage.__file__.startswith(sys.argv[1]), faxpage.__file__\n"
        "faxpage.create('x.fax', [numpy.eye(32, dtype=bool)] * 2)\n"
        "with Image.open('x.fax') as image: print(image.n_frames, image.size)\n"
    )
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    environment["PYTHONPATH"] = str(site)
    result = subprocess.run([sys.executable, "-c", script, str(site)], cwd=tmp_path,
                            env=environment, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "2 (32, 32)\n"
    # faxpage.cluster's command, installed beside the tool, runs on the installed package.
    command = prefix / "bin" / "faxpage-cluster"
    result = subprocess.run([command, "convert", "--help"], env=environment, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert "--scheduler" in result.stdout
