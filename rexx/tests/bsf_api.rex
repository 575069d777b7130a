/* bsf_api: the Rexx API of BSF.CLS against a real Java VM. */
call BsfShowErrorMessage 0

-- objects, instance methods, results decoded
list = .bsf~new('java.util.ArrayList')
say 'new' list~class~id (list~objectName == list~string) (list~objectName~left(20) == 'java.util.ArrayList@')
say 'add' list~add('one') list~add('two') list~size list~get(0) list~toString
say 'object result' list~iterator~next list~subList(0, 1)~class~id
map = .bsf~new('java.util.HashMap')
map~put('k', list)
say 'map' map~get('k')~size (map~get('missing') == .nil) map~containsKey('k')

-- static methods and fields, NEW on a class
int = bsf.loadClass('java.lang.Integer')
say 'static' int~parseInt('42') int~MAX_VALUE int~toHexString(255) (bsf.loadClass('java.lang.Integer') == int)
say 'class new' (int~new('7') + 1) bsf.loadClass('java.lang.StringBuilder')~new('ab')~reverse~toString
say 'class methods' int~getName int~isInterface

-- overload choice
str = bsf.loadClass('java.lang.String')
math = bsf.loadClass('java.lang.Math')
say 'valueOf' str~valueOf('42') str~valueOf(1) str~valueOf('x')
say 'max' math~max(3, 7) math~max(-2, -9) math~max(2.5, 1) math~max('1E3', 7)
sb = .bsf~new('java.lang.StringBuilder')
sb~append('list=')~append(list)~append(' ')~append(12)~append(.true)
say 'append' sb~toString
say 'char' .bsf~new('java.lang.StringBuilder', 'x')~append('y')~length str~valueOf('c')~length

-- varargs
say 'varargs' str~format('%s-%s-%s', 'a', 'b', 'c') str~format('none') bsf.loadClass('java.util.Arrays')~asList('p', 'q')~size

-- arrays of two ranks, 1-based from Rexx
grid = bsf.createArray('int', 2, 3)
grid[2, 3] = 5
say 'array' grid~length grid[1]~length grid[2, 3] grid[1, 1] grid~class~id
words = bsf.createArray('java.lang.String', 2)
words[1] = 'hello'
say 'string array' words[1] (words[2] == .nil) bsf.loadClass('java.util.Arrays')~toString(words)

-- null, booleans, strings that look like markers
say 'null' (map~get('none') == .nil) (list~set(0, .nil) == 'one') (list~get(0) == .nil)
say 'boolean' list~isEmpty .bsf~new('java.util.ArrayList')~isEmpty bsf.loadClass('java.lang.Boolean')~parseBoolean('TRUE')
list~set(1, '<O>not a key')
list~add('<N>')
list~add('')
say 'marker look-alikes' list~get(1) list~get(2) '['list~get(3)']' list~get(1)~class~id

-- fields: read, obj~name = value, class fields
p = .bsf~new('java.awt.Point', 3, 4)
say 'fields' p~x p~y
p~x = 10
say 'set field' p~x p~getX
p~bsf.setFieldValue('y', 6)
say 'field methods' p~bsf.getFieldValue('y') p~y

-- case of method names: any case matches; bsf.invoke names one exactly
say 'case' list~SIZE list~Size str~VALUEOF('z')
signal on syntax name exactFails
say list~bsf.invoke('SIZE')
exactFails:
say 'exact' list~bsf.invoke('size') (pos('java.lang.NoSuchMethodException: no method SIZE', condition('O')~message) > 0)

-- Object's method names go to Java; the bridge's own stay Rexx's
o = .bsf~new('java.lang.Object')
say 'object names' (o~hashCode = o~hashCode) o~getClass~getName o~equals(o) o~equals(list) (o~class == .bsf)
t = .bsf~new('java.lang.Thread')
t~start
t~join
say 'thread' t~isAlive t~getState~toString

-- a Java exception: syntax 40.900 in this code, the real cause in the text
signal on syntax name caught
int~parseInt('x')
say 'not reached'
caught:
c = condition('O')
say 'exception' c~code 'line' sigl
say c~message
signal on syntax name caught2
x = .bsf~new('java.io.FileInputStream', '/no/such/file')
caught2:
say condition('O')~message
signal on syntax name caught3
x = .bsf~new('no.such.Class')
caught3:
say condition('O')~message

-- BSF.WRAP: marked keys of registered beans become objects; other text stays
-- (a key handed to BSF.WRAP brings one count of its bean, as lookupBean gives)
w = .bsf~bsf.wrap(BSF('lookupBean', list~objectName))
say 'wrap' .bsf~bsf.wrap('plain') .bsf~bsf.wrap('<O>no.such@1') w~size w~class~id (w~objectName == list~objectName)
drop w
say 'lookupBean' (bsf.lookupBean('no such bean') == .nil) bsf.lookupBean(list~objectName)~size
exit

::requires "BSF.CLS"
