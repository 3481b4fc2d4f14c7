"""Every function the library exports, with its exact argument and result
types: the library's own calls, one to one, for what the Pythonic layer
(the tavrix package itself) does not cover. Nothing is checked here: the
buffers must be as long as each call's description in docs/api.md says.

Written by bindings/generate.py from src/exports/exports.txt and
include/tavrix.h: do not edit. The library is loaded at the first call
(tavrix._library)."""
from __future__ import annotations

from ctypes import POINTER, c_char_p, c_int32, c_ubyte, c_void_p
from typing import TYPE_CHECKING, Any, NamedTuple, Tuple

from ._library import function

if TYPE_CHECKING:
    import ctypes

    IntPointer = Any  # ctypes.byref(c_int32()) or ctypes.pointer(c_int32())
    TextIn = bytes  # or a ctypes.create_string_buffer
    TextBuffer = ctypes.Array[ctypes.c_char]  # ctypes.create_string_buffer(n)
    ByteBuffer = ctypes.Array[ctypes.c_ubyte]  # (ctypes.c_ubyte * n)()


class Export(NamedTuple):
    ordinal: int
    name: str
    argtypes: Tuple[Any, ...]
    restype: Any = c_int32


RC_OK = 0
RC_LINK = 4
RC_VERIFY = 10
RC_RECORD = 16
RC_CARD_TYPE = 17
RC_INQUIRE_OK = 100
RC_DEVICE_OPEN = 128
TAVRIX_DEVICE_HANDLE = 128
PORT_COUNT = 8
# Card type codes for sele_card.
CARD_1604 = 16
CARD_24C_SHORT_ADDRESS = 24
CARD_24C64 = 27
CARD_4428 = 28
CARD_4442 = 42
CARD_102 = 102

EXPORTS: Tuple[Export, ...] = (
    Export(1, "init_com", (c_int32,)),
    Export(2, "hand_shake", ()),
    Export(3, "close_com", ()),
    Export(4, "chkcom", (c_int32,)),
    Export(5, "sele_card", (c_int32,)),
    Export(6, "power_on", ()),
    Export(7, "power_off", ()),
    Export(8, "stop", ()),
    Export(9, "rd_str", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(10, "rd_asc", (c_int32, c_int32, c_int32, c_char_p)),
    Export(11, "wr_str", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(12, "wr_asc", (c_int32, c_int32, c_int32, c_char_p)),
    Export(13, "chk_sc", (c_int32, c_int32, c_char_p)),
    Export(14, "chk_sc_str", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(15, "beep", (c_int32,)),
    Export(16, "card_out", ()),
    Export(17, "fuse", ()),
    Export(18, "era_at", (c_int32, c_int32, c_int32)),
    Export(19, "chk_erk", (c_int32, c_int32, c_char_p)),
    Export(20, "chk_erk_str", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(21, "cpwr_asc", (c_int32, c_int32, c_int32, c_char_p)),
    Export(22, "cpwr_str", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(23, "rd_pm", (c_int32, c_int32, c_int32, c_char_p)),
    Export(24, "rd_pmbit", (c_int32, c_int32, c_int32, c_char_p)),
    Export(25, "rd_sm", (c_char_p,)),
    Export(26, "wr_sc", (c_char_p,)),
    Export(27, "rd_sm_str", (POINTER(c_ubyte),)),
    Export(28, "wr_sc_str", (POINTER(c_ubyte),)),
    Export(29, "msguestcard", (c_char_p, c_char_p)),
    Export(30, "mscarddata", (c_char_p,)),
    Export(31, "encryp_asc", (c_int32, c_char_p, c_char_p)),
    Export(32, "unencryp_asc", (c_int32, c_char_p, c_char_p)),
    Export(33, "inquire", (c_int32,)),
    Export(34, "ic_init", (c_int32, c_int32)),
    Export(35, "auto_init", (c_int32, c_int32)),
    Export(36, "get_status", (c_int32, POINTER(c_int32))),
    Export(37, "chk_4442", (c_int32,)),
    Export(38, "asc_hex", (c_void_p, c_void_p, c_void_p)),
    Export(39, "hex_asc", (c_void_p, c_void_p, c_void_p)),
    Export(40, "srd_4442", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(41, "ic_exit", (c_int32,)),
    Export(42, "csc_4442", (c_int32, c_int32, c_char_p)),
    Export(43, "swr_4442", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(44, "srd_ver", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(45, "srd_snr", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(46, "dv_beep", (c_int32, c_int32)),
    Export(47, "srd_24c64", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(48, "swr_24c64", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(49, "chk_24c64", (c_int32,)),
    Export(50, "rsct_4442", (c_int32, POINTER(c_int32))),
    Export(51, "val_read", (c_int32, POINTER(c_int32))),
    Export(52, "ic_encrypt", (c_void_p, c_void_p, c_int32, c_void_p)),
    Export(53, "ic_decrypt", (c_void_p, c_void_p, c_int32, c_void_p)),
    Export(54, "DES_Encrypt", (c_void_p, c_int32, c_void_p, c_void_p, c_void_p)),
    Export(55, "DES_Decrypt", (c_void_p, c_int32, c_void_p, c_void_p, c_void_p)),
    Export(56, "lib_ver", (c_void_p,)),
    Export(57, "asc_asc", (c_void_p, c_void_p, c_void_p)),
    Export(58, "float_uchar", (c_void_p, c_void_p)),
    Export(59, "uchar_float", (c_void_p, c_void_p)),
    Export(60, "short_uchar", (c_int32, c_void_p)),
    Export(61, "uchar_short", (c_void_p, c_void_p)),
    Export(62, "long_uchar", (c_void_p, c_void_p)),
    Export(63, "uchar_long", (c_void_p, c_void_p)),
    Export(64, "eral_ssf1101", (c_int32,)),
    Export(65, "swr_ssf1101", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(66, "srd_ssf1101", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(67, "chk_ssf1101", (c_int32,)),
    Export(68, "swr_4432", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(69, "srd_4432", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(70, "rsc_4442", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(71, "swr_24c16", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(72, "swr_24c08", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(73, "swr_24c04", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(74, "chk_card", (c_int32,)),
    Export(75, "srd_24c02", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(76, "srd_1604b", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(77, "srd_1604", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(78, "srd_102", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(79, "swr_1604b", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(80, "swr_1604", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(81, "swr_102", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(82, "ser_1604b", (c_int32, c_int32, c_int32, c_int32)),
    Export(83, "ser_1604", (c_int32, c_int32, c_int32, c_int32)),
    Export(84, "ser_102", (c_int32, c_int32, c_int32, c_int32)),
    Export(85, "auto_pull", (c_int32,)),
    Export(86, "srd_24c16", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(87, "srd_24c08", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(88, "srd_24c04", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(89, "swr_24c02", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(90, "swr_24c01a", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(91, "swr_45d041", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(92, "srd_45d041", (c_int32, c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(93, "srd_93c46", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(94, "srd_93c46a", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(95, "swr_93c46", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(96, "swr_93c46a", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(97, "eral_93c46a", (c_int32,)),
    Export(98, "eral_93c46", (c_int32,)),
    Export(99, "exp_dis", (c_int32, c_int32, c_int32)),
    Export(100, "sam_slt_reset", (c_int32, c_int32, c_int32, c_int32)),
    Export(101, "sam_slt_protocol", (c_int32, c_int32, c_int32, c_int32, c_int32, c_int32)),
    Export(102, "chk_baud", (c_int32,)),
    Export(103, "get_status0", (c_int32, POINTER(c_int32))),
    Export(104, "set_baud", (c_int32, c_int32)),
    Export(105, "swr_eeprom", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(106, "srd_eeprom", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(107, "setsc_md", (c_int32, c_int32)),
    Export(108, "srd_dvsc", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(109, "swr_dvsc", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(110, "srd_24c01a", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(111, "cmp_dvsc", (c_int32, c_int32, POINTER(c_ubyte))),
    Export(112, "set_code", (c_int32, c_int32, c_int32, c_int32)),
    Export(113, "cpu_reset", (c_int32, c_int32)),
    Export(114, "swr_4428", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(115, "csc_102", (c_int32, c_int32, c_char_p)),
    Export(116, "csc_1604b", (c_int32, c_int32, c_char_p)),
    Export(117, "csc_1604", (c_int32, c_int32, c_char_p)),
    Export(118, "cesc_102", (c_int32, c_int32, c_int32, c_int32, c_int32)),
    Export(119, "cesc_1604b", (c_int32, c_int32, c_int32, c_int32, c_int32)),
    Export(120, "cesc_1604", (c_int32, c_int32, c_int32, c_int32, c_int32)),
    Export(121, "wsc_102", (c_int32, c_int32, c_char_p)),
    Export(122, "wsc_1604b", (c_int32, c_int32, c_char_p)),
    Export(123, "wsc_1604", (c_int32, c_int32, c_char_p)),
    Export(124, "wesc_102", (c_int32, c_int32, c_int32, c_int32)),
    Export(125, "wesc_1604", (c_int32, c_int32, c_int32, c_int32)),
    Export(126, "wesc_1604b", (c_int32, c_int32, c_int32, c_int32)),
    Export(127, "fakefus_4404", (c_int32, c_int32)),
    Export(128, "fakefus_1604", (c_int32, c_int32)),
    Export(129, "fakefus_1604b", (c_int32, c_int32)),
    Export(130, "fakefus_102", (c_int32, c_int32)),
    Export(131, "psnl_4406", (c_int32,)),
    Export(132, "psnl_4404", (c_int32,)),
    Export(133, "psnl_1604b", (c_int32,)),
    Export(134, "psnl_1604", (c_int32,)),
    Export(135, "psnl_102", (c_int32,)),
    Export(136, "csc_4404", (c_int32, c_int32, c_char_p)),
    Export(137, "cesc_4404", (c_int32, c_int32, c_int32, c_int32, c_int32)),
    Export(138, "wsc_4404", (c_int32, c_int32, c_char_p)),
    Export(139, "wesc_4404", (c_int32, c_int32, c_int32, c_int32)),
    Export(140, "csc_4406", (c_int32, c_int32, c_char_p)),
    Export(141, "wsc_4406", (c_int32, c_int32, c_char_p)),
    Export(142, "rdwpb_4418", (c_int32, c_int32, c_int32, c_int32)),
    Export(143, "rdwpb_4428", (c_int32, c_int32, c_int32, c_int32)),
    Export(144, "csc_4428", (c_int32, c_int32, c_char_p)),
    Export(145, "wsc_4428", (c_int32, c_int32, c_char_p)),
    Export(146, "wrwpb_4418", (c_int32, c_int32, c_int32, c_int32)),
    Export(147, "wrwpb_4428", (c_int32, c_int32, c_int32, c_int32)),
    Export(148, "pwr_4418", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(149, "pwr_4428", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(150, "pwr_4432", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(151, "pwr_4442", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(152, "wsc_4442", (c_int32, c_int32, c_char_p)),
    Export(153, "prd_4442", (c_int32, c_int32, c_int32)),
    Export(154, "prd_4432", (c_int32, c_int32, c_int32)),
    Export(155, "srd_4406", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(156, "srd_4404", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(157, "swr_4406", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(158, "swr_4404", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(159, "eswc_4406", (c_int32, c_int32)),
    Export(160, "ser_4404", (c_int32, c_int32, c_int32)),
    Export(161, "srd_4418", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(162, "srd_4428", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(163, "swr_4418", (c_int32, c_int32, c_int32, POINTER(c_ubyte))),
    Export(164, "turn_on", (c_int32,)),
    Export(165, "turn_off", (c_int32,)),
    Export(168, "tavrix_result_text", (c_int32,), c_char_p),
    Export(169, "tavrix_last_error", (c_char_p, c_int32)),
)


def init_com(port_index: int) -> int:
    return function(EXPORTS[0])(port_index)


def hand_shake() -> int:
    return function(EXPORTS[1])()


def close_com() -> int:
    return function(EXPORTS[2])()


def chkcom(value8: int) -> int:
    return function(EXPORTS[3])(value8)


def sele_card(card_type8: int) -> int:
    return function(EXPORTS[4])(card_type8)


def power_on() -> int:
    return function(EXPORTS[5])()


def power_off() -> int:
    return function(EXPORTS[6])()


def stop() -> int:
    return function(EXPORTS[7])()


def rd_str(zone: int, address: int, count: int, destination: ByteBuffer) -> int:
    return function(EXPORTS[8])(zone, address, count, destination)


def rd_asc(zone: int, address: int, count: int, destination: TextBuffer) -> int:
    return function(EXPORTS[9])(zone, address, count, destination)


def wr_str(zone: int, address: int, count: int, source: ByteBuffer) -> int:
    return function(EXPORTS[10])(zone, address, count, source)


def wr_asc(zone: int, address: int, count: int, source: TextIn) -> int:
    return function(EXPORTS[11])(zone, address, count, source)


def chk_sc(zone: int, length: int, code_text: TextIn) -> int:
    return function(EXPORTS[12])(zone, length, code_text)


def chk_sc_str(zone: int, length8: int, code: ByteBuffer) -> int:
    return function(EXPORTS[13])(zone, length8, code)


def beep(value8: int) -> int:
    return function(EXPORTS[14])(value8)


def card_out() -> int:
    return function(EXPORTS[15])()


def fuse() -> int:
    return function(EXPORTS[16])()


def era_at(zone: int, address: int, value8: int) -> int:
    return function(EXPORTS[17])(zone, address, value8)


def chk_erk(zone: int, length: int, key_text: TextIn) -> int:
    return function(EXPORTS[18])(zone, length, key_text)


def chk_erk_str(zone: int, length: int, key: ByteBuffer) -> int:
    return function(EXPORTS[19])(zone, length, key)


def cpwr_asc(zone: int, address: int, length: int, code_text: TextIn) -> int:
    return function(EXPORTS[20])(zone, address, length, code_text)


def cpwr_str(zone: int, address: int, length: int, code: ByteBuffer) -> int:
    return function(EXPORTS[21])(zone, address, length, code)


def rd_pm(ignored1: int, ignored2: int, ignored3: int, text8: TextBuffer) -> int:
    return function(EXPORTS[22])(ignored1, ignored2, ignored3, text8)


def rd_pmbit(zone: int, address: int, count: int, bits_text: TextBuffer) -> int:
    return function(EXPORTS[23])(zone, address, count, bits_text)


def rd_sm(text8: TextBuffer) -> int:
    return function(EXPORTS[24])(text8)


def wr_sc(code_text6: TextIn) -> int:
    return function(EXPORTS[25])(code_text6)


def rd_sm_str(bytes4: ByteBuffer) -> int:
    return function(EXPORTS[26])(bytes4)


def wr_sc_str(code3: ByteBuffer) -> int:
    return function(EXPORTS[27])(code3)


def msguestcard(text192: TextIn, code_text6: TextIn) -> int:
    return function(EXPORTS[28])(text192, code_text6)


def mscarddata(text192: TextBuffer) -> int:
    return function(EXPORTS[29])(text192)


def encryp_asc(count: int, key_text6: TextIn, data_text: TextBuffer) -> int:
    return function(EXPORTS[30])(count, key_text6, data_text)


def unencryp_asc(count: int, key_text6: TextIn, data_text: TextBuffer) -> int:
    return function(EXPORTS[31])(count, key_text6, data_text)


def inquire(ignored: int) -> int:
    return function(EXPORTS[32])(ignored)


def ic_init(port_index16: int, ignored: int) -> int:
    return function(EXPORTS[33])(port_index16, ignored)


def auto_init(port_index16: int, ignored: int) -> int:
    return function(EXPORTS[34])(port_index16, ignored)


def get_status(device: int, powered: IntPointer) -> int:
    return function(EXPORTS[35])(device, powered)


def chk_4442(device: int) -> int:
    return function(EXPORTS[36])(device)


def asc_hex(a1: Any, a2: Any, a3: Any) -> int:
    return function(EXPORTS[37])(a1, a2, a3)


def hex_asc(a1: Any, a2: Any, a3: Any) -> int:
    return function(EXPORTS[38])(a1, a2, a3)


def srd_4442(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[39])(device, offset16, length16, buffer)


def ic_exit(device: int) -> int:
    return function(EXPORTS[40])(device)


def csc_4442(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[41])(device, length16, code_text)


def swr_4442(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[42])(device, offset16, length16, buffer)


def srd_ver(device: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[43])(device, length16, buffer)


def srd_snr(device: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[44])(device, length16, buffer)


def dv_beep(device: int, value8: int) -> int:
    return function(EXPORTS[45])(device, value8)


def srd_24c64(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[46])(device, offset16, length16, buffer)


def swr_24c64(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[47])(device, offset16, length16, buffer)


def chk_24c64(device: int) -> int:
    return function(EXPORTS[48])(device)


def rsct_4442(device: int, answer: IntPointer) -> int:
    return function(EXPORTS[49])(device, answer)


def val_read(device: int, value: IntPointer) -> int:
    return function(EXPORTS[50])(device, value)


def ic_encrypt(a1: Any, a2: Any, a3_16: int, a4: Any) -> int:
    return function(EXPORTS[51])(a1, a2, a3_16, a4)


def ic_decrypt(a1: Any, a2: Any, a3_16: int, a4: Any) -> int:
    return function(EXPORTS[52])(a1, a2, a3_16, a4)


def DES_Encrypt(a1: Any, a2_16: int, a3: Any, a4: Any, a5: Any) -> int:
    return function(EXPORTS[53])(a1, a2_16, a3, a4, a5)


def DES_Decrypt(a1: Any, a2_16: int, a3: Any, a4: Any, a5: Any) -> int:
    return function(EXPORTS[54])(a1, a2_16, a3, a4, a5)


def lib_ver(a1: Any) -> int:
    return function(EXPORTS[55])(a1)


def asc_asc(a1: Any, a2: Any, a3: Any) -> int:
    return function(EXPORTS[56])(a1, a2, a3)


def float_uchar(a1: Any, a2: Any) -> int:
    return function(EXPORTS[57])(a1, a2)


def uchar_float(a1: Any, a2: Any) -> int:
    return function(EXPORTS[58])(a1, a2)


def short_uchar(a1_16: int, a2: Any) -> int:
    return function(EXPORTS[59])(a1_16, a2)


def uchar_short(a1: Any, a2: Any) -> int:
    return function(EXPORTS[60])(a1, a2)


def long_uchar(a1: Any, a2: Any) -> int:
    return function(EXPORTS[61])(a1, a2)


def uchar_long(a1: Any, a2: Any) -> int:
    return function(EXPORTS[62])(a1, a2)


def eral_ssf1101(device: int) -> int:
    return function(EXPORTS[63])(device)


def swr_ssf1101(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[64])(device, ignored_zone, offset16, length16, buffer)


def srd_ssf1101(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[65])(device, ignored_zone, offset16, length16, buffer)


def chk_ssf1101(device: int) -> int:
    return function(EXPORTS[66])(device)


def swr_4432(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[67])(device, offset16, length16, buffer)


def srd_4432(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[68])(device, offset16, length16, buffer)


def rsc_4442(device: int, ignored: int, code3: ByteBuffer) -> int:
    return function(EXPORTS[69])(device, ignored, code3)


def swr_24c16(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[70])(device, offset16, length16, buffer)


def swr_24c08(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[71])(device, offset16, length16, buffer)


def swr_24c04(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[72])(device, offset16, length16, buffer)


def chk_card(device: int) -> int:
    return function(EXPORTS[73])(device)


def srd_24c02(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[74])(device, offset16, length16, buffer)


def srd_1604b(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[75])(device, ignored_zone, offset16, length16, buffer)


def srd_1604(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[76])(device, ignored_zone, offset16, length16, buffer)


def srd_102(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[77])(device, ignored_zone, offset16, length16, buffer)


def swr_1604b(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[78])(device, ignored_zone, offset16, length16, buffer)


def swr_1604(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[79])(device, ignored_zone, offset16, length16, buffer)


def swr_102(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[80])(device, ignored_zone, offset16, length16, buffer)


def ser_1604b(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[81])(device, ignored1, ignored2, ignored3)


def ser_1604(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[82])(device, ignored1, ignored2, ignored3)


def ser_102(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[83])(device, ignored1, ignored2, ignored3)


def auto_pull(device: int) -> int:
    return function(EXPORTS[84])(device)


def srd_24c16(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[85])(device, offset16, length16, buffer)


def srd_24c08(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[86])(device, offset16, length16, buffer)


def srd_24c04(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[87])(device, offset16, length16, buffer)


def swr_24c02(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[88])(device, offset16, length16, buffer)


def swr_24c01a(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[89])(device, offset16, length16, buffer)


def swr_45d041(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[90])(device, ignored_zone, offset16, length16, buffer)


def srd_45d041(device: int, ignored_zone: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[91])(device, ignored_zone, offset16, length16, buffer)


def srd_93c46(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[92])(device, offset16, length16, buffer)


def srd_93c46a(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[93])(device, offset16, length16, buffer)


def swr_93c46(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[94])(device, offset16, length16, buffer)


def swr_93c46a(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[95])(device, offset16, length16, buffer)


def eral_93c46a(device: int) -> int:
    return function(EXPORTS[96])(device)


def eral_93c46(device: int) -> int:
    return function(EXPORTS[97])(device)


def exp_dis(device: int, ignored1: int, ignored2: int) -> int:
    return function(EXPORTS[98])(device, ignored1, ignored2)


def sam_slt_reset(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[99])(device, ignored1, ignored2, ignored3)


def sam_slt_protocol(device: int, ignored1: int, ignored2: int, ignored3: int, ignored4: int, ignored5: int) -> int:
    return function(EXPORTS[100])(device, ignored1, ignored2, ignored3, ignored4, ignored5)


def chk_baud(device: int) -> int:
    return function(EXPORTS[101])(device)


def get_status0(device: int, powered: IntPointer) -> int:
    return function(EXPORTS[102])(device, powered)


def set_baud(device: int, ignored: int) -> int:
    return function(EXPORTS[103])(device, ignored)


def swr_eeprom(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[104])(device, offset16, length16, buffer)


def srd_eeprom(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[105])(device, offset16, length16, buffer)


def setsc_md(device: int, ignored: int) -> int:
    return function(EXPORTS[106])(device, ignored)


def srd_dvsc(device: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[107])(device, length16, buffer)


def swr_dvsc(device: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[108])(device, length16, buffer)


def srd_24c01a(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[109])(device, offset16, length16, buffer)


def cmp_dvsc(device: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[110])(device, length16, buffer)


def set_code(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[111])(device, ignored1, ignored2, ignored3)


def cpu_reset(device: int, ignored: int) -> int:
    return function(EXPORTS[112])(device, ignored)


def swr_4428(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[113])(device, offset16, length16, buffer)


def csc_102(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[114])(device, length16, code_text)


def csc_1604b(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[115])(device, length16, code_text)


def csc_1604(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[116])(device, length16, code_text)


def cesc_102(device: int, ignored1: int, ignored2: int, ignored3: int, ignored4: int) -> int:
    return function(EXPORTS[117])(device, ignored1, ignored2, ignored3, ignored4)


def cesc_1604b(device: int, ignored1: int, ignored2: int, ignored3: int, ignored4: int) -> int:
    return function(EXPORTS[118])(device, ignored1, ignored2, ignored3, ignored4)


def cesc_1604(device: int, ignored1: int, ignored2: int, ignored3: int, ignored4: int) -> int:
    return function(EXPORTS[119])(device, ignored1, ignored2, ignored3, ignored4)


def wsc_102(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[120])(device, ignored, code_text6)


def wsc_1604b(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[121])(device, ignored, code_text6)


def wsc_1604(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[122])(device, ignored, code_text6)


def wesc_102(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[123])(device, ignored1, ignored2, ignored3)


def wesc_1604(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[124])(device, ignored1, ignored2, ignored3)


def wesc_1604b(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[125])(device, ignored1, ignored2, ignored3)


def fakefus_4404(device: int, ignored: int) -> int:
    return function(EXPORTS[126])(device, ignored)


def fakefus_1604(device: int, ignored: int) -> int:
    return function(EXPORTS[127])(device, ignored)


def fakefus_1604b(device: int, ignored: int) -> int:
    return function(EXPORTS[128])(device, ignored)


def fakefus_102(device: int, ignored: int) -> int:
    return function(EXPORTS[129])(device, ignored)


def psnl_4406(device: int) -> int:
    return function(EXPORTS[130])(device)


def psnl_4404(device: int) -> int:
    return function(EXPORTS[131])(device)


def psnl_1604b(device: int) -> int:
    return function(EXPORTS[132])(device)


def psnl_1604(device: int) -> int:
    return function(EXPORTS[133])(device)


def psnl_102(device: int) -> int:
    return function(EXPORTS[134])(device)


def csc_4404(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[135])(device, length16, code_text)


def cesc_4404(device: int, ignored1: int, ignored2: int, ignored3: int, ignored4: int) -> int:
    return function(EXPORTS[136])(device, ignored1, ignored2, ignored3, ignored4)


def wsc_4404(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[137])(device, ignored, code_text6)


def wesc_4404(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[138])(device, ignored1, ignored2, ignored3)


def csc_4406(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[139])(device, length16, code_text)


def wsc_4406(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[140])(device, ignored, code_text6)


def rdwpb_4418(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[141])(device, ignored1, ignored2, ignored3)


def rdwpb_4428(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[142])(device, ignored1, ignored2, ignored3)


def csc_4428(device: int, length16: int, code_text: TextIn) -> int:
    return function(EXPORTS[143])(device, length16, code_text)


def wsc_4428(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[144])(device, ignored, code_text6)


def wrwpb_4418(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[145])(device, ignored1, ignored2, ignored3)


def wrwpb_4428(device: int, ignored1: int, ignored2: int, ignored3: int) -> int:
    return function(EXPORTS[146])(device, ignored1, ignored2, ignored3)


def pwr_4418(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[147])(device, offset16, length16, buffer)


def pwr_4428(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[148])(device, offset16, length16, buffer)


def pwr_4432(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[149])(device, offset16, length16, buffer)


def pwr_4442(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[150])(device, offset16, length16, buffer)


def wsc_4442(device: int, ignored: int, code_text6: TextIn) -> int:
    return function(EXPORTS[151])(device, ignored, code_text6)


def prd_4442(device: int, ignored1: int, ignored2: int) -> int:
    return function(EXPORTS[152])(device, ignored1, ignored2)


def prd_4432(device: int, ignored1: int, ignored2: int) -> int:
    return function(EXPORTS[153])(device, ignored1, ignored2)


def srd_4406(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[154])(device, offset16, length16, buffer)


def srd_4404(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[155])(device, offset16, length16, buffer)


def swr_4406(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[156])(device, offset16, length16, buffer)


def swr_4404(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[157])(device, offset16, length16, buffer)


def eswc_4406(device: int, ignored: int) -> int:
    return function(EXPORTS[158])(device, ignored)


def ser_4404(device: int, ignored1: int, ignored2: int) -> int:
    return function(EXPORTS[159])(device, ignored1, ignored2)


def srd_4418(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[160])(device, offset16, length16, buffer)


def srd_4428(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[161])(device, offset16, length16, buffer)


def swr_4418(device: int, offset16: int, length16: int, buffer: ByteBuffer) -> int:
    return function(EXPORTS[162])(device, offset16, length16, buffer)


def turn_on(device: int) -> int:
    return function(EXPORTS[163])(device)


def turn_off(device: int) -> int:
    return function(EXPORTS[164])(device)


def tavrix_result_text(code: int) -> bytes:
    return function(EXPORTS[165])(code)


def tavrix_last_error(buffer: TextBuffer, size: int) -> int:
    return function(EXPORTS[166])(buffer, size)
