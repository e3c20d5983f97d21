"""What the corpus scripts share: the cache and build options, the cached
files, and running a program on one of them."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def add_options(ap, build="native"):
    """The corpus cache (PG_CORPUS_CACHE) and the build folder of the programs."""
    ap.add_argument("--cache", default=os.environ.get("PG_CORPUS_CACHE", "/work/corpus-cache"))
    ap.add_argument("--build", default=os.path.join(ROOT, "build", build))


def cached_pdfs(cache, files=0, only=None):
    """The cached files in name order, those whose name holds only where given;
    with files, an even spread of that many of them."""
    folder = os.path.join(cache, "pdf")
    pdfs = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".pdf") and (not only or only in f))
    if files:
        pdfs = pdfs[::max(1, len(pdfs) // files)][:files]
    return pdfs


def run(cmd, timeout):
    """Runs cmd without input; returns (exit code or "timeout", its output and errors as text)."""
    try:
        p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return p.returncode, (p.stdout + p.stderr).decode("latin-1")
    except subprocess.TimeoutExpired:
        return "timeout", ""
