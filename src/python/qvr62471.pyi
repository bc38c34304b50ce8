"""The QVR62471 energy-harvesting chip from Python: configuration files, register images, the
Read tab's decoding, the evaluation kit (real or simulated) and monitoring data logs."""

import os
from typing import Any, Dict, Iterator, KeysView, ItemsView, List, Mapping, Optional, Sequence, Union, ValuesView

import numpy

StrPath = Union[str, "os.PathLike[str]"]
Setting = Union[None, bool, int, float, str, List[Any]]
Config = Union[StrPath, Mapping[str, Setting]]
Number = Union[int, float, str]

class BadInput(ValueError):
    """A configuration, register list, data log or argument the chip's rules refuse."""
    file: Optional[str]
    line: Optional[int]
    key: Optional[str]
    keys: List[str]

class DeviceError(OSError):
    """The kit could not be reached, or failed while it was used."""
    cause: Optional[str]

class ReadBackMismatch(DeviceError):
    """A written configuration read back otherwise: the write did not take."""
    differences: List[Dict[str, Any]]

def image(config: Config) -> List[int]:
    """The 48 register values of a configuration, as ``image --json`` gives them."""

def decode(registers: Union[Sequence[int], bytes], *, rth0: Optional[Number] = None,
           beta: Optional[Number] = None, rdiv: Optional[Number] = None,
           t0: Optional[Number] = None) -> Dict[str, Dict[str, Any]]:
    """The Read tab's rows (text, value, unit) by YAML id, as ``decode --json`` gives them."""

def defaults() -> Dict[str, Setting]:
    """The window's default configuration, YAML id to value."""

def load_config(path: StrPath) -> Dict[str, Setting]:
    """A configuration file as a dict, checked as the command line checks it."""

def save_config(config: Config, path: StrPath) -> None:
    """Writes the window's own configuration file, with its titles and comments."""

def read_log(path: StrPath, *, allow_truncated: bool = False) -> Dict[str, numpy.ndarray]:
    """A monitoring data log as columns: TIME, the watts, SRC_TARGET, STO, TEMPERATURE, RUN."""

def summary(path: StrPath, start: Optional[float] = None, end: Optional[float] = None, *,
            allow_truncated: bool = False) -> Dict[str, Any]:
    """What a logged run came to, as ``summary --json`` gives it; TIME in [start, end)."""

class Sample(Mapping[str, Optional[float]]):
    """One monitoring sample: the fields of ``monitor --json``, as attributes and as a mapping."""
    TIME_s: Optional[float]
    APM_SRCLP_RAW: Optional[float]
    APM_SRCLP_W: Optional[float]
    APM_SRCLP_J: Optional[float]
    APM_SRCHP_RAW: Optional[float]
    APM_SRCHP_W: Optional[float]
    APM_SRCHP_J: Optional[float]
    APM_TOTAL_SRCLP_SRCHP_W: Optional[float]
    TOTAL_ENERGY_ACC_J: Optional[float]
    APM_LOAD_RAW: Optional[float]
    APM_LOAD_W: Optional[float]
    APM_LOAD_J: Optional[float]
    SRC_TARGET_V: Optional[float]
    STO_V: Optional[float]
    TEMPERATURE_degC: Optional[float]
    CHG5V_DUTY_pct: Optional[float]
    CHG5V_W: Optional[float]
    CHG5V_AVG_W: Optional[float]
    CHG5V_J: Optional[float]
    def __getitem__(self, key: str) -> Optional[float]: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def keys(self) -> KeysView[str]: ...
    def values(self) -> ValuesView[Optional[float]]: ...
    def items(self) -> ItemsView[str, Optional[float]]: ...
    def as_dict(self) -> Dict[str, Optional[float]]:
        """The fields as a new dict."""

class Monitor(Iterator[Sample]):
    """A monitoring run as an iterator of Sample; however it ends, the chip's registers are
    restored."""
    samples: int
    def __iter__(self) -> "Monitor": ...
    def __next__(self) -> Sample: ...
    def close(self) -> None:
        """Ends the run and restores the chip's registers."""
    def __enter__(self) -> "Monitor": ...
    def __exit__(self, *exc: Any) -> bool: ...

class Kit:
    """The evaluation kit: its USB-I2C adapter's serial port, or a simulated kit."""
    port: str
    simulated: bool
    def __init__(self, *, port: Optional[str] = None, simulate: Union[None, bool, str] = None,
                 realtime: bool = True) -> None: ...
    def __enter__(self) -> "Kit": ...
    def __exit__(self, *exc: Any) -> bool: ...
    def close(self) -> None:
        """Closes the connection to the bridge."""
    def dump(self) -> List[int]:
        """The chip's 48 registers, read and confirmed."""
    def read(self, *, rth0: Optional[Number] = None, beta: Optional[Number] = None,
             rdiv: Optional[Number] = None, t0: Optional[Number] = None) -> Dict[str, Dict[str, Any]]:
        """The chip's registers decoded as the Read tab shows them."""
    def write(self, config: Config, *, check: bool = True) -> List[Dict[str, Any]]:
        """Writes a configuration and reads it back; the registers that differ."""
    def verify(self, config: Config) -> List[Dict[str, Optional[str]]]:
        """The keys whose values differ between the configuration and the chip."""
    def tune(self, config: Config, *, ratios: Optional[str] = None, levels: Optional[str] = None,
             settle: Optional[float] = None, windows: int = 10) -> Dict[str, Any]:
        """Measures each source setting within one monitoring run; the table of tune --json."""
    def monitor(self, duration: Optional[float] = None, samples: Optional[int] = None,
                csv: Optional[StrPath] = None, *, rth0: Optional[Number] = None,
                beta: Optional[Number] = None, rdiv: Optional[Number] = None,
                t0: Optional[Number] = None) -> Monitor:
        """Monitors the chip's power: one Sample per monitor window."""
