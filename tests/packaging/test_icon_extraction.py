"""artwork/ico_to_png, the build-time tool that takes the window icon's PNG out of
artwork/icon.ico with the program's own icon directory parser: the bytes come out unchanged, and
a container that is not what the window icon must be (one 256 x 256 RGBA PNG) stops the build
with a message naming the fault, leaving no output behind."""

from __future__ import annotations

import struct
import zlib
from pathlib import Path

import pytest

from support.paths import REPO_DIR
from support.tools import run_tool

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


@pytest.fixture(scope="module")
def tool(build_dir) -> Path:
    path = build_dir / "artwork" / "ico_to_png"
    if not path.exists():
        pytest.fail(f"ico_to_png not built at {path}", pytrace=False)
    return path


def png(width: int = 256, height: int = 256, depth: int = 8, colour: int = 6) -> bytes:
    """A small valid PNG header and image data (content does not matter to the tool)."""
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (PNG_SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 64))
            + chunk(b"IEND", b""))


def container(images: list[bytes], kind: int = 1, size_delta: int = 0,
              side: int = 0) -> bytes:
    """An icon container holding `images` one after the other; `side` is the width and height
    byte of every entry (0 stands for 256)."""
    header = struct.pack("<HHH", 0, kind, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for image in images:
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image) + size_delta,
                               offset + len(data))
        data += image
    return header + entries + data


def extract(tool: Path, tmp_path: Path, ico: bytes) -> tuple[int, str, Path]:
    source = tmp_path / "in.ico"
    source.write_bytes(ico)
    out = tmp_path / "out.png"
    result = run_tool([tool, source, out])
    return result.returncode, result.stdout + result.stderr, out


def test_the_windows_icon_comes_out_byte_for_byte(tool, tmp_path):
    ico = (REPO_DIR / "artwork/icon.ico").read_bytes()
    status, output, out = extract(tool, tmp_path, ico)
    assert status == 0, output
    size, offset = struct.unpack_from("<II", ico, 6 + 8)
    assert out.read_bytes() == ico[offset:offset + size]


def test_a_made_up_container_comes_out_byte_for_byte(tool, tmp_path):
    image = png()
    status, output, out = extract(tool, tmp_path, container([image]))
    assert status == 0, output
    assert out.read_bytes() == image
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.ico", "out.png"], "no scratch file"


BROKEN = [
    pytest.param(b"\0\0\1", "cut short", id="truncated-header"),
    pytest.param(container([png()])[:12], "cut short", id="truncated-directory"),
    pytest.param(container([png()], kind=2), "not an icon container", id="cursor-not-icon"),
    pytest.param(container([png(), png()]), "holds 2 images", id="two-images"),
    pytest.param(container([]), "holds 0 images", id="no-image"),
    pytest.param(container([b"BM" + bytes(200)]), "not stored as PNG", id="bitmap-image"),
    pytest.param(container([png(width=128, height=128)], side=128), "not 256 x 256 RGBA",
                 id="small-png"),
    pytest.param(container([png(width=128, height=128)]),
                 "PNG image is 128 x 128 but the directory says 256 x 256",
                 id="png-smaller-than-directory-says"),
    pytest.param(container([png(colour=2)]), "not 256 x 256 RGBA", id="rgb-without-alpha"),
    pytest.param(container([png(depth=16)]), "not 256 x 256 RGBA", id="16-bits-per-channel"),
    pytest.param(container([png()], size_delta=1), "lies outside the data", id="size-past-end"),
]


@pytest.mark.parametrize("ico, message", BROKEN)
def test_a_container_that_is_not_the_window_icon_fails_with_the_reason(tool, tmp_path, ico,
                                                                      message):
    status, output, out = extract(tool, tmp_path, ico)
    assert status != 0
    assert message in " ".join(output.split()), output
    assert [p.name for p in tmp_path.iterdir()] == ["in.ico"], "no output, not even a part"


def test_a_missing_container_fails_with_the_reason(tool, tmp_path):
    result = run_tool([tool, tmp_path / "absent.ico", tmp_path / "out.png"])
    assert result.returncode != 0
    assert "absent.ico: cannot be opened" in result.stderr
    assert not (tmp_path / "out.png").exists()
